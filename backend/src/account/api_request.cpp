#include "account/api_request.h"

#include "account/api_base.h"
#include "base/resume.h"
#include "store/json_text.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>

namespace vantrel::account {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

bool known_method(std::string const& method)
{
    return method == "GET" || method == "PUT" || method == "POST" || method == "DELETE";
}

Result<ApiResponse> perform(ApiRequest const& request)
{
    if (!known_method(request.method))
        return fail("bad method");
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return fail("could not start a request");
    std::string const url = get_api_base() + request.path;
    std::string body_text;
    if (request.body) {
        auto text = store::write_json(*request.body, store::JsonStyle::Compact);
        if (!text)
            return fail(text.error());
        body_text = text.take();
    }
    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&](std::string const& line) { headers.reset(curl_slist_append(headers.release(), line.c_str())); };
    add_header("content-type: application/json");
    for (auto const& [name, value] : request.extra_headers)
        add_header(name + ": " + value);
    if (request.token)
        add_header("authorization: Bearer " + *request.token);
    // A large body would otherwise wait for a "100 Continue" the service does not send.
    add_header("Expect:");

    char error_text[CURL_ERROR_SIZE] {};
    std::string response_text;
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.whole.count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response_text);
    if (request.method == "GET")
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    else
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body_text.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
    }
    if (auto code = curl_easy_perform(handle); code != CURLE_OK)
        return fail(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400 && status != 304)
        return fail("the server answered with a redirection (" + std::to_string(status) + ")");
    ApiResponse response { static_cast<std::uint16_t>(status), Json(nullptr) };
    if (auto parsed = store::read_json(response_text))
        response.body = parsed.take();
    return response;
}

}

asio::awaitable<Result<ApiResponse>> api_request(ApiRequest request)
{
    return resume_on_executor<Result<ApiResponse>>([request = std::move(request)](auto resume) mutable {
        std::thread([request = std::move(request), resume = std::move(resume)]() mutable { resume(perform(request)); }).detach();
    });
}

}
