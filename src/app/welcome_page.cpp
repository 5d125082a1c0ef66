/*
 * Supplies a fixed page of Chinese instructions: choose a platform, search, then save or copy. Its
 * styles are inline and it refers to no other resource, so it can be shown without a network.
 */
#include "app/welcome_page.h"

namespace ambertide {

QString WelcomePageHtml() {
  // The raw literal ends at the first closing parenthesis followed directly by a double quote, so
  // the page must not contain that pair.
  return QStringLiteral(R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>Ambertide</title>
<style>
body { font-family: sans-serif; margin: 28px 36px; color: #223; background: #fbfaf6; }
h1 { font-size: 22px; margin: 0 0 6px; color: #a0522d; }
p.lead { margin: 0 0 18px; color: #556; }
ol { padding-left: 22px; line-height: 1.9; font-size: 15px; }
li b { color: #a0522d; }
</style></head>
<body>
<h1>Ambertide 琥珀潮</h1>
<p class="lead">在十四个音乐与音频平台上搜索，取第一个结果的页面、直链、标题、歌手和封面。</p>
<ol>
<li><b>选择平台</b>：在左侧列表中选择你要使用的功能（QQ音乐、网易音乐、酷狗音乐……）。</li>
<li><b>输入内容并搜索</b>：在输入框中填写歌名或关键词，点击“搜索”或按回车键。</li>
<li><b>保存或复制</b>：结果符合请点“保存”下载文件，或用“复制下载链接”“复制音乐链接”按钮复制地址。</li>
</ol>
</body></html>)");
}

}  // namespace ambertide
