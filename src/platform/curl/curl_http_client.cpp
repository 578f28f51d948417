#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include <fmt/format.h>

namespace kv::platform {
namespace {

constexpr long kMaxRedirects = 10;

// Global set-up is not safe beside other threads' curl use, so it runs once,
// before the first client exists.
CURLcode globalInit() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return code;
}

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Transfer {
  size_t cap = 0;
  HttpResponse response;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  const size_t room = t.cap - t.response.body.size();
  if (length > room) {
    // Returning less than was offered ends the transfer here.
    t.response.body.append(data, room);
    t.response.truncated = true;
    return room;
  }
  t.response.body.append(data, length);
  return length;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& headers = static_cast<Transfer*>(user)->response.headers;
  const size_t length = size * count;
  std::string_view line(data, length);
  // A new status line starts the headers of another response (a redirect or
  // an interim reply); only the final response's headers are kept.
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return length;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  auto trim = [](std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::string_view{};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
  };
  headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return length;
}

}  // namespace

CurlHttpClient::CurlHttpClient() { globalInit(); }

Result<HttpResponse> CurlHttpClient::Send(const HttpRequest& request) {
  auto failure = [&](std::string_view detail) {
    return Fail(fmt::format("{} \"{}\": {}", request.method, request.url, detail));
  };
  if (const CURLcode code = globalInit(); code != CURLE_OK) return failure(curl_easy_strerror(code));
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return failure("cannot create a transfer");

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    // "Name:" alone would remove a header; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (!next) return failure("out of memory");
    static_cast<void>(headers.release());
    headers.reset(next);
  }

  Transfer transfer{.cap = request.maxBodyBytes, .response = {}};
  char detail[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  // Time limits must not use signals: requests run on many threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    // Every other method carries the body, possibly empty.
    if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }

  const CURLcode code = curl_easy_perform(h);
  // Stopping at the cap shows up as a write error; the body up to it stands.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.response.truncated)) {
    return failure(detail[0] != '\0' ? std::string_view(detail) : std::string_view(curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

}  // namespace kv::platform
