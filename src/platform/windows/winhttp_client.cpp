#include "platform/windows/winhttp_client.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "platform/windows/win_text.h"

namespace kv::platform::windows {
namespace {

using Clock = std::chrono::steady_clock;

struct HandleCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// WinHTTP's messages live in winhttp.dll, not in the system table.
std::string winHttpErrorText(DWORD code) {
  if (code == ERROR_WINHTTP_TIMEOUT) return "operation timed out";
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (!buffer) return SystemErrorText(code);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return Narrow(text);
}

// Every phase may take what is left of the deadline, at least 1 ms (0 would mean "no limit").
bool limitTo(HINTERNET handle, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) {
    SetLastError(ERROR_WINHTTP_TIMEOUT);
    return false;
  }
  const int ms = static_cast<int>(std::min<long long>(left, INT_MAX));
  if (!WinHttpSetTimeouts(handle, ms, ms, ms, ms)) return false;
  // The wait for the response head has a limit of its own (90 s unless set;
  // Wine: none), which WinHttpSetTimeouts leaves alone.
  DWORD headMs = static_cast<DWORD>(ms);
  return WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &headMs, sizeof headMs) != FALSE;
}

// "HTTP/1.1 200 OK\r\nName: value\r\n..." -> the header pairs, status line left out.
HttpHeaders parseHeaders(std::string_view raw) {
  HttpHeaders headers;
  auto trim = [](std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view{};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
  };
  bool statusLine = true;
  while (!raw.empty()) {
    const size_t end = raw.find("\r\n");
    const std::string_view line = raw.substr(0, end);
    raw = end == std::string_view::npos ? std::string_view{} : raw.substr(end + 2);
    if (std::exchange(statusLine, false)) continue;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return headers;
}

std::string queryRawHeaders(HINTERNET request) {
  DWORD bytes = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &bytes,
                      WINHTTP_NO_HEADER_INDEX);
  std::wstring raw(bytes / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &bytes,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  raw.resize(bytes / sizeof(wchar_t));
  return Narrow(raw);
}

}  // namespace

Result<HttpResponse> WinHttpClient::Send(const HttpRequest& request) {
  auto failure = [&](std::string_view detail) {
    return Fail(fmt::format("{} \"{}\": {}", request.method, request.url, detail));
  };
  auto lastFailure = [&](std::string_view step) {
    return failure(fmt::format("{}: {}", step, winHttpErrorText(GetLastError())));
  };
  const auto deadline = Clock::now() + request.timeout;

  std::wstring url = Widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = parts.dwSchemeLength = 1;
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    if (GetLastError() == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) return failure("only http and https are supported");
    return lastFailure("bad address");
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return failure("only http and https are supported");
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  Handle session(WinHttpOpen(L"Kelvarine", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return lastFailure("WinHttpOpen");
  if (!limitTo(session.get(), deadline)) return lastFailure("WinHttpSetTimeouts");
  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return lastFailure("WinHttpConnect");
  const std::wstring method = Widen(request.method);
  Handle exchange(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!exchange) return lastFailure("WinHttpOpenRequest");

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += Widen(name + ": " + value + "\r\n");
  const bool hasBody = request.method != "GET";
  const DWORD bodySize = hasBody ? static_cast<DWORD>(request.body.size()) : 0;
  if (!limitTo(exchange.get(), deadline) ||
      !WinHttpSendRequest(exchange.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(headers.size()),
                          hasBody ? const_cast<char*>(request.body.data()) : WINHTTP_NO_REQUEST_DATA, bodySize,
                          bodySize, 0)) {
    return lastFailure("sending the request");
  }
  if (!limitTo(exchange.get(), deadline) || !WinHttpReceiveResponse(exchange.get(), nullptr)) {
    return lastFailure("receiving the response");
  }

  HttpResponse response;
  DWORD status = 0;
  DWORD statusSize = sizeof status;
  WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
  response.status = static_cast<int>(status);
  response.headers = parseHeaders(queryRawHeaders(exchange.get()));

  char buffer[16 * 1024];
  for (;;) {
    if (!limitTo(exchange.get(), deadline)) return lastFailure("receiving the body");
    DWORD read = 0;
    if (!WinHttpReadData(exchange.get(), buffer, sizeof buffer, &read)) return lastFailure("receiving the body");
    if (read == 0) break;
    const size_t room = request.maxBodyBytes - response.body.size();
    if (read > room) {
      response.body.append(buffer, room);
      response.truncated = true;
      break;
    }
    response.body.append(buffer, read);
  }
  return response;
}

}  // namespace kv::platform::windows
