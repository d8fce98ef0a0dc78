// Drives one browser through puppeteer-core for browsers.py: one JSON request a line on stdin,
// one JSON answer a line on stdout ({"id", "value"} or {"id", "error"}). When stdin ends (the
// test is done, or died), the browser is closed and the process ends.
//   node puppeteer_bridge.cjs '{"browser": "firefox", "executablePath": ..., ...launch options}'
// NODE_PATH names the node_modules that holds puppeteer-core.
"use strict";
const puppeteer = require("puppeteer-core");
const readline = require("readline");

let browser = null;
let page = null;
let errors = [];

function watch(p) {
    errors = [];
    p.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
    p.on("pageerror", (e) => errors.push(String(e && e.message || e)));
}

const ops = {
    async newpage() {
        if (page) await page.close();
        page = await browser.newPage();
        watch(page);
    },
    async preload({source}) { await page.evaluateOnNewDocument(source); },
    async viewport({width, height}) { await page.setViewport({width, height}); },
    async goto({url}) { await page.goto(url, {waitUntil: "load"}); },
    // `body` is a function body; its arguments are `args`. It goes as one expression, which the
    // browser evaluates as its developer tools do: building the function in the page would be
    // an eval, which the page's own policy forbids (and Firefox 140 enforces on the driver too).
    async js({body, args}) {
        const call = `(function () {\n${body}\n}).apply(null, ${JSON.stringify(args || [])})`;
        return page.evaluate(call);
    },
    async mouse({kind, x, y, button}) {
        if (kind === "move") await page.mouse.move(x, y);
        else if (kind === "down") await page.mouse.down({button});
        else if (kind === "up") await page.mouse.up({button});
    },
    // `key` as the DOM names it ("Tab", "ArrowLeft", "Enter"…); kind "down" or "up".
    async key({kind, key}) {
        if (kind === "down") await page.keyboard.down(key);
        else await page.keyboard.up(key);
    },
    async screenshot({x, y, width, height}) {
        const png = await page.screenshot({clip: {x, y, width, height}, encoding: "base64"});
        return png;
    },
    async errors() { return errors; },
    async version() { return browser.version(); },
};

async function main() {
    browser = await puppeteer.launch(JSON.parse(process.argv[2]));
    process.stdout.write(JSON.stringify({id: 0, value: "ready"}) + "\n");
    const lines = readline.createInterface({input: process.stdin});
    for await (const line of lines) {
        const request = JSON.parse(line);
        let answer;
        try {
            answer = {id: request.id, value: (await ops[request.op](request.args || {})) ?? null};
        } catch (e) {
            answer = {id: request.id, error: String(e && e.stack || e)};
        }
        process.stdout.write(JSON.stringify(answer) + "\n");
    }
    await browser.close();
}

main().catch((e) => {
    process.stderr.write(String(e && e.stack || e) + "\n");
    process.exit(1);
});
