// The application's two folders: the read-only bundle and the writable documents folder.
#pragma once

#include <string>

namespace host {

// Absolute path of the bundle, without a trailing slash: KILN_BUNDLE_DIR when set, else
// "<directory of the executable>/bundle".
const std::string& bundleRoot();
// Absolute path of the documents folder, without a trailing slash: KILN_DOCUMENTS_DIR when set, else
// "$XDG_DATA_HOME/gorbel/Documents" (XDG_DATA_HOME defaults to ~/.local/share). Created on first use.
const std::string& documentsDir();

// Test seams: point the folders elsewhere (absolute paths; the documents folder is created).
void setBundleRoot(const std::string& path);
void setDocumentsDir(const std::string& path);

// mkdir -p; true when the folder exists afterwards.
bool makeDirectories(const std::string& path);
// "/a/b/../c/./d" -> "/a/c/d"; a relative path keeps no leading "..": returns "" when it would
// climb above its start.
std::string normalizePath(const std::string& path);

} // namespace host
