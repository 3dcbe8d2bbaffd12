// The blocks of a PEM bundle ("-----BEGIN ..." to the end of its
// "-----END ..." line), one at a time, so that certificates are parsed one
// at a time and a parse can be given up between two.
#pragma once

#include <cstddef>
#include <string_view>

// The next whole block of `text` at or after `at`, which moves past it;
// empty when there is none (text between blocks and a last block without
// its END line are left out). A view into `text`.
std::string_view NextPemBlock(std::string_view text, std::size_t& at);
