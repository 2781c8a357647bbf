# A gzip copy (NAME.gz, at gzip's best) of each file of DIR/site.txt that it makes smaller
# by a tenth or more; a copy that would not is removed.
#
#   cmake -DDIR=... -P compress.cmake
file(STRINGS ${DIR}/site.txt files)
foreach(name ${files})
  set(file ${DIR}/${name})
  execute_process(COMMAND gzip -9nkf ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
  file(SIZE ${file} raw)
  file(SIZE ${file}.gz packed)
  math(EXPR limit "${raw} * 9 / 10")
  if(packed GREATER limit)
    file(REMOVE ${file}.gz)
  endif()
endforeach()
