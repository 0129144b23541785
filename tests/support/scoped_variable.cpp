// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/scoped_variable.h"

#include <cstdlib>

namespace tarvelo::test_support {

// Copies the variable's old value before changing it, for the destructor to restore or, if there
// was none, unset. Only the `name` pointer is kept, so its text must outlive the object.
ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* current = std::getenv(name)) {
        earlier_ = current;
    }
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedVariable::~ScopedVariable() {
    if (earlier_) {
        setenv(name_, earlier_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

}  // namespace tarvelo::test_support
