#include "random/case_kinds.h"

namespace tarvelo::random_tests {

std::string trash_case(std::uint64_t) {
    return {};
}

}  // namespace tarvelo::random_tests
