// Deleting through the shell, which removes a whole tree in one call and can fall back to the recycle bin.
#pragma once

#include <string>

// Shell deletes of a file, pattern or directory tree without any user interface (FOF_SILENT, FOF_NOCONFIRMATION,
// FOF_NOERRORUI); the second sends it to the recycle bin instead.
bool DeleteTreeQuietly(const std::string& path);
bool RecycleTreeQuietly(const std::string& path);
