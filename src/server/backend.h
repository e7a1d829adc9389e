#pragma once

#include "base/backend.h"

namespace pi::server {

// The schemas of the ERP. On PostgreSQL they are schemas of one database; on SQLite
// each is a file `<name>.db` in the database folder, attached under its name.
inline constexpr const char* kSchemas[] = {"velta", "velta_ven", "velta_fis", "velta_mat", "velta_pcp", "velta_pec"};

}  // namespace pi::server
