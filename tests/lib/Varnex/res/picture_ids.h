// Ids of the pictures of pictures.rc (drawn by make_pictures.py).
#pragma once

#define IDP_VX_STRIP100 401
#define IDP_VX_STRIP6 402
#define IDP_VX_TIP16 403
#define IDB_VX_STRIP3 404
#define IDI_VX_IMAGE 405
#define IDG_VX_ANIM 406
