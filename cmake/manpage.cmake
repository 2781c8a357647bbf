# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DINCLUDE=... -DSOURCE=... -DOUT=...
#       -P cmake/manpage.cmake
#
# The man page of PROGRAM from its --help and --version (help2man), with the sections of
# INCLUDE, then two touches help2man leaves to us: the date in the form man page readers
# parse (YYYY-MM-DD; help2man writes "Month YYYY", from SOURCE_DATE_EPOCH when that is
# set), and the sections of --help that help2man does not know ("Exit status:", "Keys:")
# as sections of their own rather than subsections of OPTIONS.
#
# help2man runs the program through the shell ("PROGRAM --help"), so its path is given
# quoted for the shell: a build folder whose path has spaces or quotes in it works too.
string(REPLACE "'" "'\\''" quoted "${PROGRAM}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--source=${SOURCE}"
    "--include=${INCLUDE}" "'${quoted}'"
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${status})")
endif()
string(TIMESTAMP date "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH, when set, as help2man takes it
string(REGEX REPLACE "(\n\\.TH [^ ]+ \"1\" )\"[^\"]*\"" "\\1\"${date}\"" page "${page}")
# .SS "Exit status:" -> .SH "EXIT STATUS"
string(REGEX MATCHALL "\n\\.SS \"[^\"\n]*:\"" subsections "${page}")
foreach(ss IN LISTS subsections)
  string(REGEX REPLACE "\n\\.SS \"([^\"\n]*):\"" "\\1" title "${ss}")
  string(TOUPPER "${title}" title)
  string(REPLACE "${ss}" "\n.SH \"${title}\"" page "${page}")
endforeach()
file(WRITE "${OUT}" "${page}")
