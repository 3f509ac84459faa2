# Fails when a Windows program imports a DLL that Windows does not bring
# along, i.e. when it would need files beside it to start.
#   cmake -DOBJDUMP=<objdump> -DPROGRAMS=<a.exe;b.exe> -P check-imports.cmake
cmake_minimum_required(VERSION 3.25)

set(allowed KERNEL32.DLL MSVCRT.DLL UCRTBASE.DLL SHELL32.DLL USER32.DLL ADVAPI32.DLL NTDLL.DLL)

foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  if(NOT lines)
    message(FATAL_ERROR "${program}: no imported DLL found; not a Windows program?")
  endif()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOUPPER "${dll}" upper)
    if(NOT upper IN_LIST allowed AND NOT upper MATCHES "^API-MS-WIN-")
      message(FATAL_ERROR "${program} needs ${dll}, which is not part of Windows")
    endif()
    message(STATUS "${program}: ${dll}")
  endforeach()
endforeach()
