// Which folders the window can list, and where it finds the example sounds.
#pragma once

#include <QString>

namespace Folders {

// A folder the window can enter and list: it exists, and its entries can be read and reached.
bool isListable(const QString &path);

// The folder to browse when path cannot be: the nearest parent that can be listed, or the home
// folder when there is none. A folder that can be listed is kept exactly as it was written.
QString nearestListable(const QString &path);

// The example sounds: beside the installed program (PREFIX/share/trivorn/examples), where the
// package puts them, or in the source tree the program was built from; empty when none is there.
QString examples();

} // namespace Folders
