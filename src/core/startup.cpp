#include "core/startup.h"

#include "platform/console.h"

int QzMain(const std::string& commandLine) {
  ConWriteText("The interpreter is not built yet.");
  ConWriteLineEnd();
  return 1;
}
