#include "base/text/text_codec.h"

namespace velna {

// Windows gives text to the program in UTF-16 (the wide command line, file
// names, the console), and the program's bytes outside — redirected
// output, the arguments as it reads them — are UTF-8, the same bytes as
// under a UTF-8 or the plain C locale on Linux. The console's own code
// page plays no part.
TextCodec TextCodec::forLocale() { return utf8(); }

}  // namespace velna
