// System words of the core.
#include "core/driver.h"
#include "core/flow.h"
#include "core/words.h"
#include "words/families.h"

namespace {
Flow ABORT() { AbortReport(); }
}  // namespace

void InstallSystemWords() { SetWordHandler("ABORT", ABORT); }
