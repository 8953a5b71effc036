# Compiles a file holding one include with the include folders one library
# offers its users, and checks the outcome:
#   EXPECT=compiles  the include must compile (the library's own header);
#   EXPECT=refused   the compiler must not find the header (a higher layer's).
# cmake -DCOMPILER=... -DINCLUDES=<list> -DHEADER=<name> -DEXPECT=... -DWORK=<folder> -P TessoryLayerProbe.cmake
string(REPLACE "/" "_" stem "${HEADER}")
# One file per library and header: every lower library probes the same higher
# header at once, and a file another probe is rewriting compiles as empty.
string(SHA1 library "${INCLUDES}")
string(SUBSTRING "${library}" 0 12 library)
set(source "${WORK}/${stem}-${library}-${EXPECT}.cpp")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
set(flags -std=c++23 -fsyntax-only)
foreach(folder IN LISTS INCLUDES)
  list(APPEND flags "-I${folder}")
endforeach()
execute_process(COMMAND "${COMPILER}" ${flags} "${source}" RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
if(EXPECT STREQUAL "compiles")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile for its own library:\n${errors}")
  endif()
elseif(EXPECT STREQUAL "refused")
  string(FIND "${errors}" "${HEADER}: No such file or directory" found)
  if(result EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "${HEADER} is reachable from a lower layer:\n${errors}")
  endif()
else()
  message(FATAL_ERROR "EXPECT must be compiles or refused")
endif()
