#pragma once

namespace tavin1 {

// Gives each of the descriptors 0, 1 and 2 that is closed a /dev/null, before
// the program opens any file: otherwise the first file it opens becomes
// "standard error" and takes in every message. Standard input is opened for
// writing and the other two for reading, so that a program that does read or
// write them still fails as it would on the closed descriptor instead of
// taking /dev/null for an empty input or a written output.
//
// Call first thing in main. False when /dev/null could not be opened.
bool OpenClosedStandardStreams();

}  // namespace tavin1
