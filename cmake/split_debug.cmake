# Run after the link of each Windows binary the release ships: the debug
# information moves to <file>.debug, and the binary is stripped of it and of
# its symbol table and names that file (with its CRC) in a .gnu_debuglink
# section, where debuggers look for it. objcopy writes both files, and with
# them their PE time stamp from SOURCE_DATE_EPOCH and their PE checksum.
# SOURCE_DATE_EPOCH is the commit's time: taken from the environment (as
# scripts/package sets it), else from git, else 0 (no time stamp).
#
# cmake -DOBJCOPY=<objcopy> -DFILE=<binary> -DSOURCE_DIR=<source folder> -P split_debug.cmake
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()

get_filename_component(folder "${FILE}" DIRECTORY)
get_filename_component(name "${FILE}" NAME)
# In the binary's folder, so that the debug link holds the bare file name.
foreach(step "--only-keep-debug;${name};${name}.debug"
             "--strip-all;--add-gnu-debuglink=${name}.debug;${name};${name}.stripped")
  execute_process(COMMAND "${OBJCOPY}" ${step} WORKING_DIRECTORY "${folder}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} ${step} failed in ${folder}")
  endif()
endforeach()
file(RENAME "${FILE}.stripped" "${FILE}")
