#pragma once

#include <string>
#include <vector>

namespace qxgp {

// The descriptors open in this process, lowest first.
std::vector<int> openDescriptors();

// Of `candidates`, the TCP sockets connected to the camera of a "ptpip:HOST:PORT[:PORT]" port
// (none for any other kind of port).
std::vector<int> socketsTo(const std::string& port, const std::vector<int>& candidates);

}  // namespace qxgp
