# Writes the bytes of INPUT as a list of C numbers into OUTPUT, for an #include inside an array.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," numbers "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n" numbers "${numbers}")
file(WRITE ${OUTPUT} "${numbers}\n")
