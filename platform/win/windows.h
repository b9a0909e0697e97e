// Everything of the Win32 layer in one include.
#pragma once

#include "win/codepage.h"
#include "win/debug.h"
#include "win/error.h"
#include "win/files.h"
#include "win/format.h"
#include "win/handle_table.h"
#include "win/kernel.h"
#include "win/module.h"
#include "win/process.h"
#include "win/program_folder.h"
#include "win/types.h"
