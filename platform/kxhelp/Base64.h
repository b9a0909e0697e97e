// Base64 decoding for pictures carried as text.
#pragma once

// Decodes zero-terminated Base64 text (line breaks and blanks between groups allowed) into
// the buffer. Returns the number of bytes written, or -1 when the text is not Base64 or
// its bytes do not fit in bufferSize (the buffer is then left untouched).
int Dllbase64_decode(const char* text, unsigned char* buffer, int bufferSize);
