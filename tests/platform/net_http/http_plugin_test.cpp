// The HTTP client maps libcurl (and the TLS libraries under it) only once a request is made:
// a process of its own, so that no earlier request has loaded it.
#include "net/http.h"
#include "common/mapped_libraries.h"
#include "common/web_double_client.h"

#include <gtest/gtest.h>

TEST(HttpClientLoading, LibcurlIsMappedByTheFirstRequestNotBefore)
{
    // What a process does with the client before fetching anything.
    EXPECT_EQ(vl::net::ErrorName(vl::net::HttpError::Timeout), "timed out");
    EXPECT_FALSE(vltest::LibraryMapped("libcurl"));
    EXPECT_FALSE(vltest::LibraryMapped("libvlnetcurl"));

    vltest::WebDouble web;
    web.Script(R"({"probe": {"body": "hello"}})");
    vl::net::HttpRequest request;
    request.url = web.Page("probe");
    const vl::net::HttpResponse response = vl::net::Send(request);
    EXPECT_TRUE(response.Ok()) << response.errorText;
    EXPECT_EQ(response.body, "hello");
    EXPECT_TRUE(vltest::LibraryMapped("libcurl"));
}
