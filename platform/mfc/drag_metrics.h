// GetSystemMetrics indices of the drag thresholds: how far the mouse must move with a button
// down before a drag starts. Qt has one distance for both directions.
#pragma once

#ifndef SM_CXDRAG
#define SM_CXDRAG 68
#endif
#ifndef SM_CYDRAG
#define SM_CYDRAG 69
#endif
