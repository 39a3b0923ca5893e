# cmake -DGROFF=... -DMANUAL=decurly.1 -DTEXT=decurly.txt -P manual_as_text.cmake
# Renders the manual page as plain UTF-8 text, 80 columns, without the bold
# and underline that groff marks with backspaces, and with CR LF line ends.
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -P-c -P-b -P-u -rLL=78n ${MANUAL}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${MANUAL}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")
