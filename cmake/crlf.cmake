# Copies the text file INPUT to OUTPUT with CRLF line ends: `cmake -DINPUT=... -DOUTPUT=... -P
# crlf.cmake`. A line that ends in CRLF already keeps it as it is.
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
