// The blocks of a PEM bundle ("-----BEGIN ..." to the end of its
// "-----END ..." line), so that certificates are parsed one at a time and a
// parse can be given up between two.
#pragma once

#include <string_view>
#include <vector>

// Every whole block of `text`, in order; text between blocks and a last
// block without its END line are left out. Views into `text`.
std::vector<std::string_view> PemBlocks(std::string_view text);
