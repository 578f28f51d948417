#include <eventtoken.h>  // WebView2.h asks for "EventToken.h"; MinGW names it in lower case
