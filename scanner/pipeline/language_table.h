#pragma once
// The languages the scan pipeline knows, one registration each, indexed by
// Language.

#include <array>

#include "model/language.h"

namespace velkor::scanner {

struct LanguageRegistration;  // scanner/common/language_registration.h

using LanguageTable = std::array<const LanguageRegistration*, kLanguageCount>;

const LanguageTable& language_table();

// The language's registration.
const LanguageRegistration& registration_of(Language language);

}  // namespace velkor::scanner
