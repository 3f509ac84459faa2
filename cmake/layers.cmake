# The layers of the code, lowest first. A file may include headers of its
# own folder and of the folders its layer stands on, never of a layer above
# or beside it. Two things hold that rule:
#
# - brimlow_layer() gives each folder's target an include root of its own
#   that holds only that folder; a target sees the folders of the targets
#   it links, so a header of a higher layer is simply not found.
# - brimlow_check_layers() reads every #include "..." line at configure time
#   and stops the configure on one that points up or sideways, naming the
#   file and the line, before anything is compiled. The programs' packages
#   (pkg/*) stand side by side: what two of them share lives in a layer
#   below both, so a table row that lets one package include another is
#   refused as well.

# Each entry: the folder | the folders it may also include, comma-separated.
set(BRIMLOW_LAYERS
  "internal/base|"
  "internal/platform|internal/base"
  "internal/utils|internal/base,internal/platform"
  "internal/structures|internal/base,internal/platform,internal/utils"
  "internal/content|internal/base"
  "internal/packfolder|internal/base,internal/platform,internal/utils,internal/structures,internal/content"
  "pkg/pack|internal/base,internal/platform,internal/utils,internal/structures,internal/content,internal/packfolder"
  "pkg/unpack|internal/base,internal/platform,internal/utils,internal/structures,internal/content"
  "pkg/inspect|internal/base,internal/platform,internal/utils,internal/structures,internal/content,internal/packfolder"
  "cmd/brimlow-pack|internal/base,internal/platform,internal/utils,internal/structures,pkg/pack"
  "cmd/brimlow-unpack|internal/base,internal/platform,internal/utils,internal/structures,pkg/unpack"
  "cmd/brimlow-inspect|internal/base,internal/platform,internal/utils,internal/structures,pkg/inspect"
)

# brimlow_layer(<target> <folder>): <folder> (relative to the source root)
# becomes visible, under its own name, to <target> and to whatever links it.
function(brimlow_layer target folder)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC COPY_ON_ERROR)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(brimlow_check_layers src)
  set(problems "")
  # A folder of code that the table does not name would go unchecked.
  set(listed "")
  foreach(entry IN LISTS BRIMLOW_LAYERS)
    string(REGEX REPLACE "\\|.*" "" folder "${entry}")
    list(APPEND listed ${folder})
  endforeach()
  file(GLOB_RECURSE code RELATIVE ${src}
       ${src}/internal/*.cpp ${src}/internal/*.h
       ${src}/pkg/*.cpp ${src}/pkg/*.h
       ${src}/cmd/*.cpp ${src}/cmd/*.h)
  foreach(entry IN LISTS BRIMLOW_LAYERS)
    string(REGEX REPLACE "\\|.*" "" folder "${entry}")
    string(REGEX REPLACE ".*\\|" "" allowed "${entry}")
    string(REPLACE "," ";" allowed "${allowed}")
    if(folder MATCHES "^pkg/")
      foreach(other IN LISTS allowed)
        if(other MATCHES "^pkg/")
          string(APPEND problems "\n  layer table: ${folder} may not include ${other}")
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(f IN LISTS code)
    get_filename_component(folder ${f} DIRECTORY)
    list(FIND listed ${folder} at)
    if(at EQUAL -1)
      string(APPEND problems "\n  ${f}: its folder is not in the layer table")
    endif()
  endforeach()
  foreach(entry IN LISTS BRIMLOW_LAYERS)
    string(REGEX REPLACE "\\|.*" "" folder "${entry}")
    string(REGEX REPLACE ".*\\|" "" allowed "${entry}")
    string(REPLACE "," ";" allowed "${allowed}")
    list(APPEND allowed ${folder})
    file(GLOB files ${src}/${folder}/*.h ${src}/${folder}/*.cpp)
    foreach(f IN LISTS files)
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        get_filename_component(header_folder ${header} DIRECTORY)
        if(header MATCHES "^\\.\\./" OR header MATCHES "/\\.\\./")
          set(ok FALSE)
        elseif(header_folder STREQUAL "")
          set(ok TRUE)  # generated next to the file, or a system header
        else()
          list(FIND allowed ${header_folder} at)
          if(at EQUAL -1)
            set(ok FALSE)
          else()
            set(ok TRUE)
          endif()
        endif()
        if(NOT ok)
          file(RELATIVE_PATH rel ${src} ${f})
          string(APPEND problems "\n  ${rel}: #include \"${header}\"")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "The layers do not hold (see cmake/layers.cmake and README.md, "
                        "Reading the code); an include points above or beside its file's "
                        "layer, or a folder is not in the table:${problems}")
  endif()
endfunction()

# Script mode, for the test of the rule itself:
#   cmake -DBRIMLOW_CHECK_LAYERS=<source folder> [-DBRIMLOW_EXTRA_LAYER=<entry>]
#         -P cmake/layers.cmake
# BRIMLOW_EXTRA_LAYER adds one entry to the table, to show a row refused.
if(CMAKE_SCRIPT_MODE_FILE AND BRIMLOW_CHECK_LAYERS)
  if(BRIMLOW_EXTRA_LAYER)
    list(APPEND BRIMLOW_LAYERS "${BRIMLOW_EXTRA_LAYER}")
  endif()
  brimlow_check_layers(${BRIMLOW_CHECK_LAYERS})
endif()
