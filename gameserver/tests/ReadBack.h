// Reading a stored value the way another process would see the file.
#pragma once

#include "storage/Database.h"

#include <string>

namespace gameserver::storage {

/// The first column of the first row `sql` gives, through a connection of its own; "<none>"
/// when there is no row.
inline std::string ReadBack(const std::string& path, const std::string& sql) {
    Database db(path);
    Statement q(db, sql);
    return q.Step() ? q.Text(0) : std::string("<none>");
}

}  // namespace gameserver::storage
