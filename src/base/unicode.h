// Characters in the encodings Windows editors save text in: UTF-8, and the
// UTF-16 Notepad calls "Unicode".
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at position, with its code
// point; 0 when the bytes there are no such sequence (overlong forms and
// surrogates included).
size_t Utf8Sequence(const std::string& text, size_t position, unsigned long& code);

void AppendUtf8(std::string& out, unsigned long code);

// At most count bytes of text from the zero-based position on, as CutAt,
// without the first bytes of a UTF-8 character the cut splits: read alone
// they would show as other letters ("Ã" for half an "é").
std::string CutAtCharacter(const std::string& text, size_t position, size_t count);

// Every byte of text belongs to well-formed UTF-8 and at least one is no
// ASCII: text that an editor saved as UTF-8 and not in a code page.
bool IsUtf8BeyondAscii(const std::string& text);

// Appends the UTF-8 of the UTF-16 code units in bytes to out and returns how
// many bytes it took: all, except an odd last byte or a high surrogate at
// the end, whose rest has yet to be read. At the end of the text those are
// taken too. Whatever is no character becomes U+FFFD.
size_t AppendUtf16AsUtf8(const std::string& bytes, bool bigEndian, bool atEnd, std::string& out);
