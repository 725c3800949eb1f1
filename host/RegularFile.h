// Opening the regular files the program reads (sounds, fonts) so that what stands at the name
// cannot hold it up: a FIFO with no writer, or for an append no reader, a device or a folder is
// refused at once, and the refusal is said in words that are true.
#pragma once

#include <string>
#include <sys/types.h>

namespace host {

// path opened with flags plus O_NONBLOCK and O_CLOEXEC (mode for a file that O_CREAT makes), kept
// only when it is a regular file. The descriptor, or -1 with *cause, when given, saying why:
// "missing" when nothing is there and flags create nothing, "not a regular file" (also a FIFO that
// no one reads, refused by an append), else errno's own words ("Too many levels of symbolic links",
// "File name too long", "Permission denied"). O_NONBLOCK stays set: it changes nothing for a
// regular file.
int openRegularFile(const std::string& path, int flags, std::string* cause = nullptr, mode_t mode = 0666);

// errno's own words for error, as strerror gives them; safe from any thread.
std::string errorWords(int error);

} // namespace host
