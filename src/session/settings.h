#pragma once

// The workstation settings are shared with the host, so they live with the server side.
#include "server/settings.h"
