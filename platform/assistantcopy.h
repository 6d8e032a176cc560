// SPDX-License-Identifier: MIT
// Qt Assistant's own copy of a help collection.
//
// Assistant never writes into the collection it is given: at its first start on
// a collection it copies it (settings, bookmarks and the search index live in
// the copy) into the folder that the collection names as its cacheDirectory,
// below the user's data folder. The copy names each documentation file (.qch)
// by its path relative to the copy, as the file lay when the copy was made, and
// Assistant never registers the files of the collection there again once it has
// seen the copy. The cache folder is fixed in the collection, so every
// installation of Tavren shares one copy: after the installation that was
// started first is moved or deleted, the copy names no documentation and
// Assistant shows an empty window, whichever installation starts it.
//
// Before each start, the copy is therefore made to name the documentation files
// of the collection that Assistant is given.
#pragma once

#include <QString>

namespace tavren {

// Where Assistant keeps its copy of collectionFile (the collection's
// cacheDirectory, below the user's data folder or, if the collection says so,
// below its own folder); empty when the collection cannot be read or names no
// cache folder.
QString AssistantCollectionCopy(const QString& collectionFile);

// Makes Assistant's copy of collectionFile, when there is one, name the
// collection's own documentation files: a file that the copy does not name,
// names at another path or names at a path where it no longer lies is
// registered again. The rest of the copy (the user's bookmarks and settings)
// stays. Returns false when the copy exists and could not be brought in line;
// true when it is in line or there is none yet (Assistant then makes it from
// collectionFile itself) or the collection cannot be read (Assistant then says
// so itself).
bool RefreshAssistantCopy(const QString& collectionFile);

}  // namespace tavren
