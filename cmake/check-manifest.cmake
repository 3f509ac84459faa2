# Fails unless each Windows program carries the application manifest as its
# resource 1 of type RT_MANIFEST (24), with long paths switched on.
#   cmake -DOBJDUMP=<objdump> -DPROGRAMS=<a.exe;b.exe> -P check-manifest.cmake
cmake_minimum_required(VERSION 3.25)

foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program}
                  OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed")
  endif()
  # The resource tree: type 0x18 (RT_MANIFEST), then name 1, then a leaf.
  string(FIND "${dump}" "The .rsrc Resource Directory section:" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${program} has no resources")
  endif()
  string(SUBSTRING "${dump}" ${at} -1 rsrc)
  if(NOT rsrc MATCHES "Entry: ID: 0x0*18,[^\n]*\n[^\n]*Name Table[^\n]*\n[^\n]*Entry: ID: 0x0*1,")
    message(FATAL_ERROR "${program} has no manifest resource (type 24, id 1):\n${rsrc}")
  endif()
  file(STRINGS ${program} settings REGEX "<longPathAware[^>]*>true</longPathAware>")
  if(NOT settings)
    message(FATAL_ERROR "${program}: the manifest does not switch long paths on")
  endif()
  message(STATUS "${program}: manifest with longPathAware")
endforeach()
