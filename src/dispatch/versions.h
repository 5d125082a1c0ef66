// The versions `--version` prints: the program's and those of the libraries
// it runs on, one per line, as `curl --version` does.
#ifndef AMBERTIDE_DISPATCH_VERSIONS_H_
#define AMBERTIDE_DISPATCH_VERSIONS_H_

#include <string>
#include <string_view>

namespace ambertide {

// "PROGRAM 1.9.6\nlibcurl 7.88.1\nTLS OpenSSL/3.0.15\nDuktape 2.7.0\n", the
// library versions as loaded at run time where the library can say so.
std::string VersionReport(std::string_view program);

}  // namespace ambertide

#endif  // AMBERTIDE_DISPATCH_VERSIONS_H_
