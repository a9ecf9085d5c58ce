# Fails when a library of the project links one of a layer above its own, or an engine module beside
# it, when the libraries link in a circle, or when an engine library (everything below the GUI models) reaches a widget library.
# Run as: cmake -DLINKS=<build>/qv_library_links.txt [-DLISTED_FAULTS=OFF] -P CheckLinkLayers.cmake
# (LISTED_FAULTS=OFF: the faults listed below are not allowed, for the check's own test.)
#
# LINKS is written at configure time (qv_write_library_links in QuorvexBuild.cmake): one line per
# folder group, "<group>|<the libraries it names>".

# The layer of each group, as in CheckIncludeLayers.cmake (the numbers of the drawing times ten).
set(qv_group_layers
  qv_threading=0 qv_interfaces=0 qv_platform=10 qv_cryptography=20 qv_inifile=20 qv_fsfilter=30 qv_spacetypes=35
  qv_events=40 qv_channel=40 qv_dbapi=50 qv_spacefacts=60 qv_jobs=65
  qv_history=72 qv_archivemanager=72 qv_hostservercom=72 qv_socketapi=74 qv_watcher=74 qv_archiver=74
  qv_synchronizer=74 qv_readerwriter=74 qv_ruleengine=74 qv_regservercom=76
  qv_core=80 qv_datamodules=90 qv_gui=100 qv_app=110)
# Groups of these layers link none of each other (the engine modules).
set(qv_apart_layers 74)
# Below this layer a group is engine: it links no widget library.
set(qv_gui_layer 90)
set(qv_widget_libs Qt5::Widgets Qt5::WebKitWidgets)

# What still breaks the rules, and why; a mended one is taken out here.
# Links upwards declared in a group's own list, "<group>|<higher>":
set(qv_known_up_links)
# Engine groups that still reach a widget library, through the links above.
set(qv_known_widget_users)

cmake_policy(SET CMP0057 NEW)
if(DEFINED LISTED_FAULTS AND NOT LISTED_FAULTS)
  set(qv_known_up_links "")
  set(qv_known_widget_users "")
endif()
if(NOT LINKS OR NOT EXISTS "${LINKS}")
  message(FATAL_ERROR "LINKS (the library link table of the build) is not set or missing")
endif()

foreach(entry ${qv_group_layers})
  string(REPLACE "=" ";" kv "${entry}")
  list(GET kv 0 k)
  list(GET kv 1 v)
  set(layer_${k} ${v})
endforeach()

file(STRINGS "${LINKS}" lines)
set(groups "")
foreach(line ${lines})
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 head)
  list(APPEND groups ${head})
  list(REMOVE_AT parts 0)
  string(REPLACE "," ";" libs "${parts}")
  set(libs_${head} ${libs})
endforeach()

set(errors "")
foreach(g ${groups})
  if(NOT DEFINED layer_${g})
    list(APPEND errors "${g} has no layer (add it to qv_group_layers)")
    continue()
  endif()
  foreach(l ${libs_${g}})
    if(l MATCHES "^qv_" AND DEFINED layer_${l})
      if(layer_${l} EQUAL layer_${g} AND layer_${g} IN_LIST qv_apart_layers AND NOT l STREQUAL g)
        list(APPEND errors "${g} links ${l}, a module beside it (layer ${layer_${g}})")
      endif()
      if(layer_${l} GREATER layer_${g} AND NOT "${g}|${l}" IN_LIST qv_known_up_links)
        list(APPEND errors "${g} (layer ${layer_${g}}) links ${l}, which lies above it (layer ${layer_${l}})")
      endif()
    endif()
  endforeach()
endforeach()
foreach(p ${qv_known_up_links})
  string(REPLACE "|" ";" ab "${p}")
  list(GET ab 0 a)
  list(GET ab 1 b)
  if(NOT b IN_LIST libs_${a})
    list(APPEND errors "${a} no longer links ${b}: take it out of qv_known_up_links")
  endif()
endforeach()

# Everything a group reaches through the lists of the groups it names.
foreach(g ${groups})
  set(seen "")
  set(todo ${libs_${g}})
  while(todo)
    list(POP_FRONT todo l)
    if(l IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${l})
    if(l STREQUAL g)
      list(APPEND errors "${g} links itself through its libraries (a circle)")
    endif()
    if(l MATCHES "^qv_" AND DEFINED libs_${l})
      list(APPEND todo ${libs_${l}})
    endif()
  endwhile()
  set(reach_${g} ${seen})
endforeach()

foreach(g ${groups})
  if(DEFINED layer_${g} AND layer_${g} LESS qv_gui_layer)
    set(widgets "")
    foreach(w ${qv_widget_libs})
      if(w IN_LIST reach_${g})
        list(APPEND widgets ${w})
      endif()
    endforeach()
    if(widgets AND NOT g IN_LIST qv_known_widget_users)
      list(APPEND errors "engine library ${g} reaches ${widgets}")
    elseif(NOT widgets AND g IN_LIST qv_known_widget_users)
      list(APPEND errors "${g} no longer reaches a widget library: take it out of qv_known_widget_users")
    endif()
  endif()
endforeach()

if(errors)
  list(LENGTH errors count)
  string(REPLACE ";" "\n  " text "${errors}")
  message(FATAL_ERROR "${count} link(s) break the layers:\n  ${text}")
endif()
message(STATUS "library layers kept")
