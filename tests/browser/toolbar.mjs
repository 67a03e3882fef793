// The page as a filter toolbar on the real catalogue (tshark -G fields / values), typed with real
// key events: Enter applies what is typed, refusals show the user's own text, the narrow layout
// keeps Apply, Clear and History free, protocols in reading order with a filter box, a
// protocol's fields in full, search ranks the common field first, every completion reachable,
// the state in the address, Undo of a completion, and the smaller things a toolbar user meets.
import assert from "node:assert/strict";
import { openPage, settled, typeFilter } from "./harness.mjs";

export async function checkToolbar(browser, url, failures, log, screenshot) {
  const page = await openPage(browser, url, failures);
  let step = "start";
  try {
    const value = () => page.$eval("#filter", (n) => n.value);
    const state = () => page.$eval("#combo", (n) => n.className.replace("combo", "").trim());
    const applied = () => page.$eval("#applied", (n) => n.textContent);
    const options = () => page.$$eval("#completions [role=option] .text", (nodes) => nodes.map((n) => n.textContent));

    step = "focus on load, and '/' brings it back";
    assert.equal(await page.evaluate(() => document.activeElement.id), "filter");
    await page.click("h1");
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "filter");
    assert.equal(await value(), "", "the key is not typed");

    step = "Enter applies exactly what is typed";
    for (const typed of ["tcp.stream eq 5", "ip.version == 6", "tcp.port == 3", "ip.proto == TCP", "arp.opcode == 1",
                         "tcp.port"]) {
      await typeFilter(page, typed);
      await page.keyboard.press("Enter");
      await settled(page);
      assert.equal(await value(), typed, "Enter changed the filter");
      assert.equal(await state(), "valid", typed);
      assert.equal(await applied(), `Applied: ${typed}`);
    }
    step = "the row that is the word under the cursor is highlighted, Enter still applies it";
    await typeFilter(page, "tcp");
    assert.equal(await page.$eval("#completions [aria-selected=true] .text", (n) => n.textContent), "tcp");
    assert.ok((await options()).length > 1);
    await page.keyboard.press("Enter");
    await settled(page);
    assert.equal(await applied(), "Applied: tcp");
    step = "a completion is taken by Enter once one has moved in the list; Undo takes it back out";
    await typeFilter(page, "tcp.stre");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await settled(page);
    assert.equal(await value(), "tcp.stream");
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
    await settled(page);
    assert.equal(await value(), "tcp.stre", "Undo undoes the completion");
    await typeFilter(page, "tcp.stre");
    await page.keyboard.press("Tab");
    await settled(page);
    assert.equal(await value(), "tcp.stream", "Tab takes the first");

    step = "a badge by kind; no error colour while the filter is only incomplete";
    await typeFilter(page, "tc");
    const badges = await page.$$eval("#completions [role=option]", (rows) =>
      Object.fromEntries(rows.map((r) => [r.querySelector(".text").textContent, r.querySelector(".badge").textContent])));
    assert.equal(badges.tcp, "protocol");
    await typeFilter(page, "tcp.analysis.retr");
    assert.equal(await state(), "incomplete");
    assert.equal(await page.$$eval("#overlay .error", (n) => n.length), 0);
    const colours = await page.$$eval("#overlay span", (spans) => spans.map((s) => getComputedStyle(s).color));
    assert.ok(!colours.includes("rgb(179, 38, 30)"), `no error colour: ${colours}`);

    step = "the message stays visible while the list is open";
    await typeFilter(page, "ip.proto == ");
    const [message, list] = await page.evaluate(() => [document.querySelector("#verdict").getBoundingClientRect().toJSON(),
                                                       document.querySelector("#popup").getBoundingClientRect().toJSON()]);
    assert.equal(await page.$eval("#popup", (n) => n.hidden), false);
    assert.ok(message.bottom <= list.top + 1, `the list (${list.top}) under the message (${message.bottom})`);

    step = "every completion reachable: PageDown, End, scrolling";
    const count = () => page.$eval("#completion-count", (n) => n.textContent);
    const of = async () => Number(/ of ([\d,]+)$/.exec(await count())?.[1].replaceAll(",", ""));
    assert.match(await count(), /^20 of [\d,]+$/);
    const total = await of();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.waitForFunction((t) => document.querySelector("#completions [aria-selected=true]")?.getAttribute("aria-posinset") === String(t), {}, total);
    await page.keyboard.press("Home");
    await page.waitForFunction(() => document.querySelector("#completions [aria-selected=true]")?.getAttribute("aria-posinset") === "1");
    for (let i = 0; i < 3; ++i) await page.keyboard.press("PageDown");
    await page.waitForFunction(() => Number(document.querySelector("#completions [aria-selected=true]")?.getAttribute("aria-posinset")) > 20);
    await typeFilter(page, "tcp.port == 80 && ");
    const big = await of();
    await page.$eval("#completions", (n) => { n.scrollTop = n.scrollHeight; });
    await page.waitForFunction(() => document.querySelectorAll("#completions [role=option]").length > 20);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("End");
    await page.waitForFunction((t) => document.querySelector("#completions [aria-selected=true]")?.getAttribute("aria-posinset") === String(t), {}, big);
    assert.match(await count(), /^[\d,]+–[\d,]+ of /, "a window at the end of a long list");
    log(`completions: ${total} after "ip.proto == ", ${big} after "tcp.port == 80 && ", the last of each reached by End`);

    step = "a refused request shows the user's own text, plainly; Apply waits for its verdict";
    await page.evaluate(() => localStorage.clear());
    await typeFilter(page, "tcp.port == 80");
    const long = `tcp.port == 80 || ${Array.from({ length: 700 }, (_, i) => `udp.port == ${i}`).join(" || ")}`.slice(0, 5609);
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await page.keyboard.sendCharacter(long);   // as a paste
    await page.keyboard.press("Enter");
    await settled(page);
    assert.equal(await page.$eval("#overlay", (n) => n.textContent), long);
    assert.equal(await page.$$eval("#overlay span", (n) => n.length), 0, "uncoloured");
    assert.equal(await state(), "refused");
    assert.equal(await page.$eval("#verdict", (n) => n.textContent), "filter too long: 5,609 of 4,096 bytes");
    assert.equal(await applied(), "Not applied: filter too long: 5,609 of 4,096 bytes");
    assert.equal(await page.evaluate(() => localStorage.getItem("tokencat.history")), null, "not in the history");
    await typeFilter(page, "");
    await page.keyboard.sendCharacter("x".repeat(10240));
    await settled(page);
    assert.equal((await page.$eval("#overlay", (n) => n.textContent)).length, 10240, "a long paste into an empty box is shown");
    await typeFilter(page, "");
    await page.keyboard.sendCharacter(`frame.comment == "${"é".repeat(1500)}"`);
    await settled(page);
    assert.match(await page.$eval("#verdict", (n) => n.textContent), /^filter too long: 3,019 bytes take [\d,]+ in a request/);

    step = "the protocols in reading order, a filter box over them, a protocol's fields in full";
    const treeRows = () => page.$$eval("#tree [role=treeitem][aria-level='1'] .designator", (n) => n.map((d) => d.textContent));
    const first = await treeRows();
    assert.match(first[0], /^[a-z]/i, `letters first: ${first.slice(0, 5)}`);
    await page.click("#tree-filter");
    await page.keyboard.type("tc");
    await page.waitForFunction(() => /of [\d,]+ protocols/.test(document.querySelector("#status").textContent));
    assert.equal((await treeRows())[0], "tcp");
    await page.click("#tree-filter", { clickCount: 3 });
    await page.keyboard.type("lte_rrc");
    await page.waitForFunction(() => document.querySelector("#tree [role=treeitem] .designator")?.textContent === "lte_rrc");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowRight");
    await page.waitForSelector("#tree [role=treeitem][aria-level='2']");
    await page.$eval("#tree-scroller", (n) => { n.scrollTop = n.scrollHeight; });
    await page.waitForSelector("#tree .node.more");
    const more = Number((await page.$eval("#tree .node.more", (n) => n.textContent)).replace(/\D/g, ""));
    const fields = (await (await fetch(`${url}api/fields?protocol=lte_rrc&limit=1`)).json()).total;
    assert.equal(more + 100, fields);
    assert.ok(fields > 7000, `lte_rrc lists ${fields}`);
    log(`tree: ${first.length} rows drawn, first ${first.slice(0, 3).join(", ")}; "tc" gives tcp first; lte_rrc lists ${fields} fields`);
    await page.click("#tree-filter", { clickCount: 3 });
    await page.keyboard.press("Backspace");

    step = "search puts the common field in the first ten";
    const ranks = [];
    for (const [words, wanted] of [["source port", "tcp.srcport"], ["syn", "tcp.flags.syn"],
                                   ["retransmission", "tcp.analysis.retransmission"], ["ttl", "ip.ttl"]]) {
      await page.click("#search", { clickCount: 3 });
      await page.keyboard.type(words);
      await page.waitForFunction((w) => document.querySelector("#results").dataset.query === w, {}, words);
      const found = await page.$$eval("#results [role=option]", (rows) => rows.map((r) => r.dataset.designator));
      const at = found.indexOf(wanted);
      ranks.push(`"${words}": ${wanted} ${at + 1}`);
      assert.ok(at >= 0 && at < 10, `${wanted} is ${at + 1} for "${words}": ${found.slice(0, 10)}`);
    }
    log(`search: ${ranks.join(", ")}`);

    step = "the state in the address: Back, Forward and a reload keep the edited and the applied filter";
    await typeFilter(page, "tcp.port == 80");
    await page.keyboard.press("Enter");
    await typeFilter(page, "udp.port == 53");
    await page.keyboard.press("Enter");
    await typeFilter(page, "dns.qry.na");
    await page.reload({ waitUntil: "networkidle0" });
    await settled(page);
    assert.equal(await value(), "dns.qry.na", "the edited filter after a reload");
    assert.equal(await applied(), "Applied: udp.port == 53");
    await page.goBack();
    await page.waitForFunction(() => document.querySelector("#applied").textContent === "Applied: tcp.port == 80");
    assert.equal(await value(), "udp.port == 53", "the entry's filter as it was edited when left");
    await page.goForward();
    await page.waitForFunction(() => document.querySelector("#applied").textContent === "Applied: udp.port == 53");
    assert.equal(await value(), "dns.qry.na");

    step = "History's button names what it opens; the twisty is not read";
    assert.equal(await page.$eval("#history-button", (n) => n.hasAttribute("aria-haspopup")), false);
    assert.match(await page.$eval("#history-button", (n) => n.getAttribute("aria-label")), /^History of applied filters$/);
    assert.ok(await page.$$eval("#tree .twisty", (n) => n.every((t) => t.getAttribute("aria-hidden") === "true")));

    step = "the live region speaks on a pause or a change of state, not every keystroke";
    await typeFilter(page, "");
    const spoken = await page.evaluate(async () => {
      const said = [];
      new MutationObserver(() => said.push(document.querySelector("#announce").textContent))
        .observe(document.querySelector("#announce"), { childList: true, characterData: true, subtree: true });
      window.__said = said;
    });
    void spoken;
    await page.keyboard.type("tcp.flags.syn == 1 && ip.ttl < 5");
    await settled(page);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const said = await page.evaluate(() => window.__said);
    assert.ok(said.length <= 2, `spoke ${said.length} times over 32 keystrokes: ${said}`);
    assert.equal(said.at(-1), "Valid");

    step = "at 360 px the open list covers neither Apply, Clear nor History; targets 40 px";
    await page.setViewport({ width: 360, height: 740, hasTouch: true, isMobile: true });
    await page.waitForSelector("#tree [role=treeitem]");
    await typeFilter(page, "tcp.");
    await page.waitForSelector("#completions [role=option]");
    const boxes = await page.evaluate(() => Object.fromEntries(
      ["#popup", "#apply", "#clear", "#history-button", "#filter", "#completions [role=option]", "#tree [role=treeitem]"]
        .map((s) => [s, document.querySelector(s).getBoundingClientRect().toJSON()])));
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    for (const button of ["#apply", "#clear", "#history-button"]) {
      assert.ok(!overlaps(boxes["#popup"], boxes[button]), `the list covers ${button}`);
    }
    for (const [selector, box] of Object.entries(boxes)) {
      if (selector !== "#popup") assert.ok(box.height >= 40, `${selector} is ${box.height} px tall`);
    }
    assert.ok(await page.evaluate(() => document.documentElement.scrollWidth <= 360), "no sideways scrolling");
    await page.screenshot({ path: screenshot });
    await page.tap("#clear");
    await settled(page);
    assert.equal(await value(), "", "a tap on Clear clears");
  } catch (error) {
    failures.push(`toolbar on the real catalogue, ${step}: ${error.message}`);
  } finally {
    await page.close();
  }
}
