/*
 * Supplies the factory and asks the host for the bundle and documents folders on every lookup.
 */
#include "kiln/platform/ios/FileUtilsApple.h"

#include "host/Folders.h"

namespace kiln {

FileUtils* FileUtilsApple::newInstance() { return new FileUtilsApple(); }

std::string FileUtilsApple::bundleFolder() const { return host::bundleRoot(); }

std::string FileUtilsApple::documentsFolder() const { return host::documentsDir(); }

} // namespace kiln
