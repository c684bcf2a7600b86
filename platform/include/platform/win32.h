// Everything the programs and libraries of the system use from the platform.
#pragma once

#include <platform/types.h>
#include <platform/error.h>
#include <platform/machine.h>
#include <platform/file.h>
#include <platform/module.h>
#include <platform/version.h>
#include <platform/registry.h>
#include <platform/mailslot.h>
#include <platform/sync.h>
#include <platform/process.h>
#include <platform/atom.h>
#include <platform/memory.h>
#include <platform/session.h>
#include <platform/debug.h>
#include <platform/thunk.h>
#include <platform/locale.h>
#include <platform/spooler.h>
#include <platform/shell.h>
#include <platform/port.h>
#include <platform/resource.h>
#include <platform/window.h>
#include <platform/menu.h>
#include <platform/dialog.h>
