// The registration table: one line a language, in Language order. A language
// joins by its folder under scanner/ (whose registration.h defines
// kRegistration) and its line here.

#include "scanner/pipeline/language_table.h"

#include "scanner/csharp/registration.h"
#include "scanner/dart/registration.h"
#include "scanner/go/registration.h"
#include "scanner/java/registration.h"
#include "scanner/javascript/registration.h"
#include "scanner/kotlin/registration.h"
#include "scanner/php/registration.h"
#include "scanner/python/registration.h"
#include "scanner/rust/registration.h"

namespace velkor::scanner {

namespace {

constexpr std::array<LanguageRegistration, kLanguageCount> kRegistrations = {
    rust::kRegistration,
    javascript::kRegistration,
    php::kRegistration,
    python::kRegistration,
    kotlin::kRegistration,
    java::kRegistration,
    go::kRegistration,
    csharp::kRegistration,
    dart::kRegistration,
};

// Every Language once, each at its own index.
constexpr bool every_language_once(const std::array<LanguageRegistration, kLanguageCount>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].language != static_cast<Language>(i)) return false;
  }
  return true;
}
static_assert(every_language_once(kRegistrations), "the language table lists every Language once, in Language order");

}  // namespace

const LanguageTable& language_table() {
  static const LanguageTable table = [] {
    LanguageTable pointers{};
    for (std::size_t i = 0; i < kRegistrations.size(); ++i) pointers[i] = &kRegistrations[i];
    return pointers;
  }();
  return table;
}

const LanguageRegistration& registration_of(Language language) {
  return kRegistrations[static_cast<std::size_t>(language)];
}

}  // namespace velkor::scanner
