/*
 * Answers false to a request for an announcement controller, creating nothing.
 */
#include "FloatServices.h"
bool CreateAnnouncementController() { return false; }
