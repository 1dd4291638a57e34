/*
 * Checks the Chinese and English message that DownloadResultText gives for each download result
 * code, including the shared unknown-error text for codes that have no message of their own.
 */
#include "tools/update/download_result.h"

#include <gtest/gtest.h>

namespace veltra::update {
namespace {

TEST(DownloadResultText, EveryCodeHasItsTextInBothLanguages) {
    struct Case {
        int code;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {kDownloadOk, "下载成功！", "Download completed!"},
        {kDownloadBadUrl, "不正确！", "The address is not correct!"},
        {kDownloadNoConnection, "建立网络连接失败！", "The network connection failed!"},
        {kDownloadRequestFailed, "向服务器发起GET请求失败！",
         "The GET request to the server failed!"},
        {kDownloadNotAccepted, "服务器不接受请求！", "The server did not accept the request!"},
        {kDownloadNoUrl, "参数一不能为空！", "Parameter one must not be empty!"},
        {kDownloadNoLocalName, "参数二不能为空！", "Parameter two must not be empty!"},
        {kDownloadFileFailed, "保存文件时创建或写入文件失败！",
         "Creating or writing the file failed!"},
        {-8, "未知错误！", "Unknown error!"},
        {1, "未知错误！", "Unknown error!"},
        {kDownloadCancelled, "未知错误！", "Unknown error!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadResultText(c.code, Language::Chinese), c.chinese) << c.code;
        EXPECT_EQ(DownloadResultText(c.code, Language::English), c.english) << c.code;
    }
}

}  // namespace
}  // namespace veltra::update
