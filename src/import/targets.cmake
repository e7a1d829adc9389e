# Included by the top CMakeLists.txt (not a subdirectory: the objects of targets made in a
# subdirectory come without their moc code where another directory gathers them).
# The import, one object library per folder, from the bottom up. Each names the folders
# below it that it uses; none uses a folder above it.
#   layouts    the supplier-file layouts: readers, the line and field rules, their documentation
#   store      the stored batch, its lock, and the bulk paths of each database (ImportStore)
#   reception  Importar and its undo
#   ingest     the reading of a file into a batch (beside reception: neither uses the other)
#   operations what a user can do to a batch, without a window: the CLI's and the screens' way in
#   screens    the screens' controllers, without widgets (pi_import_screens)
#   reports    the printed outputs: the item printout is the items grid's
#   windows    the windows of the screens and of the reports (pi_import_windows)

set(PI_IMPORT_DIR ${CMAKE_CURRENT_LIST_DIR})

# The include prefix of a target a part may depend on: its folder below src/.
function(pi_include_prefix target out)
  if(target MATCHES "^pi_import_(.*)$")
    get_target_property(folder ${target} PI_FOLDER)
    set(${out} import/${folder} PARENT_SCOPE)
  elseif(target MATCHES "^pi_([a-z]+)(_ui)?$")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "${target}: not a part of the code")
  endif()
endfunction()

# DEPENDS: the targets whose headers the part includes, directly or through another part; an
# include of any other folder of src/ fails the part's build.
function(pi_import_part target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "WIDGETS" "" "DEPENDS")
  set(dir ${PI_IMPORT_DIR}/${folder})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_library(${target} OBJECT ${srcs})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${arg_DEPENDS} pi_base Qt6::Core Qt6::Sql Qt6::Gui SQLite::SQLite3)
  if(arg_WIDGETS)
    target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::PrintSupport)
  endif()
  set_target_properties(${target} PROPERTIES PI_FOLDER ${folder})

  # What the part may include: its own folder, base, and each dependency with what that
  # one may include when it is a part too.
  set(allowed import/${folder} base)
  foreach(dep ${arg_DEPENDS})
    pi_include_prefix(${dep} prefix)
    list(APPEND allowed ${prefix})
    if(dep MATCHES "^pi_import_")
      get_target_property(more ${dep} PI_ALLOWED)
      list(APPEND allowed ${more})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_target_properties(${target} PROPERTIES PI_ALLOWED "${allowed}")
  string(REPLACE ";" "|" files "${srcs}")
  string(REPLACE ";" "|" allowed "${allowed}")
  set(stamp ${CMAKE_BINARY_DIR}/${target}.includes)
  set(script ${PI_IMPORT_DIR}/check_includes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DTARGET=${target} -DFILES=${files} -DALLOWED=${allowed} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${srcs} ${script} VERBATIM
    COMMENT "Includes of ${target}")
  # A source of the part that compiles to nothing: the check runs before the part's build.
  target_sources(${target} PRIVATE ${stamp})
endfunction()

pi_import_part(pi_import_layouts layouts DEPENDS pi_platform)
# A supplier file's digest.
target_link_libraries(pi_import_layouts PUBLIC OpenSSL::Crypto)
pi_import_part(pi_import_store store DEPENDS pi_import_layouts pi_session)
pi_import_part(pi_import_reception reception DEPENDS pi_import_store)
pi_import_part(pi_import_ingest ingest DEPENDS pi_import_store)
pi_import_part(pi_import_operations operations DEPENDS pi_import_ingest pi_import_reception)
pi_import_part(pi_import_screens screens DEPENDS pi_import_operations pi_forms)
pi_import_part(pi_import_reports reports DEPENDS pi_import_screens)
pi_import_part(pi_import_windows windows DEPENDS pi_import_reports pi_forms_ui pi_platform_ui WIDGETS)

# Every core of the import with its objects (the CLI, the core tests), and its windows.
add_library(pi_import INTERFACE)
foreach(t pi_import_layouts pi_import_store pi_import_reception pi_import_ingest pi_import_operations pi_import_screens
    pi_import_reports)
  target_link_libraries(pi_import INTERFACE ${t} $<TARGET_OBJECTS:${t}>)
endforeach()
add_library(pi_import_ui INTERFACE)
target_link_libraries(pi_import_ui INTERFACE pi_import_windows $<TARGET_OBJECTS:pi_import_windows>)
