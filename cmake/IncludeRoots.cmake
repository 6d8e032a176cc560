# SPDX-License-Identifier: MIT
# One include root per source folder. The project's includes name the folder
# ("convert/csv/csvlines.h", "ui/frmmain.h"), and a library publishes a root that
# holds its own folder and nothing else, so such an include resolves only in a
# target that links the folder's library: a target reaches exactly the headers
# of what it links. The root of a folder is a directory in the build tree with
# one entry, a link to the folder in the source tree.

# Gives `target` the include root of `folder` (relative to the project's source
# directory) with the given scope: PUBLIC, PRIVATE or INTERFACE.
function(tavren_include_root target scope folder)
    string(REPLACE "/" "_" name "${folder}")
    set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    target_include_directories(${target} ${scope} ${root})
endfunction()
