// The page of tokencat serve: a display filter toolbar over the catalogue's JSON API. While one
// types, the page asks one thing a keystroke, /api/analyze, and draws everything from its answer:
// the verdict, the colour of each token, the completions at the cursor and the token there.
// Every text from the catalogue reaches the page through textContent, never as markup.
"use strict";

const $ = (id) => document.getElementById(id);
const LIMIT = 20;
const VALUE_ROWS = 100;      // value table rows drawn before "show all"
const HISTORY_KEY = "tokencat.history";
const HISTORY_SIZE = 30;

async function api(path, params, signal) {
  const query = new URLSearchParams(params).toString();
  const response = await fetch(`/api/${path}?${query}`, { signal });
  const body = await response.json();
  return { ok: response.ok, status: response.status, body };
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = text;
  return node;
}

// --- Offsets: the server counts bytes of UTF-8, the input UTF-16 code units ------------------

const encoder = new TextEncoder();
const isAscii = (text) => /^[\x00-\x7f]*$/.test(text);

function byteOffset(text, index) {
  const head = text.slice(0, index);
  return isAscii(head) ? head.length : encoder.encode(head).length;
}

// A function from a byte offset of text's UTF-8 to its UTF-16 index (a byte inside a character
// maps to the character's start).
function indexOfByte(text) {
  if (isAscii(text)) return (byte) => Math.min(byte, text.length);
  const indexes = [];
  for (let i = 0; i < text.length;) {
    const point = text.codePointAt(i);
    const bytes = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
    for (let k = 0; k < bytes; ++k) indexes.push(i);
    i += point > 0xffff ? 2 : 1;
  }
  indexes.push(text.length);
  return (byte) => indexes[Math.min(byte, indexes.length - 1)];
}

// --- The filter box and its analysis ---------------------------------------------------------

const filter = $("filter");
const combo = $("combo");
const overlay = $("overlay");
const popup = $("popup");
const list = $("completions");

// The latest answer and what it was asked for; answers to older requests are dropped.
const analysis = { asked: 0, answered: 0, text: null, cursor: -1, body: null, toIndex: null, opening: false };
let inFlight = null;         // the AbortController of the request in flight
let pendingKey = null;       // Enter or Tab pressed before the answer for the text had come

function analysed() {
  return analysis.body && analysis.text === filter.value && analysis.cursor === filter.selectionStart &&
         analysis.answered === analysis.asked;
}

// Asks for the analysis of the filter at the cursor. open: show the completions (after input);
// otherwise they close. The same text and cursor are not asked twice.
function analyse(open) {
  const text = filter.value;
  const cursor = filter.selectionStart;
  if (!open && text === analysis.text && cursor === analysis.cursor) return;
  const ask = ++analysis.asked;
  analysis.text = text;
  analysis.cursor = cursor;
  analysis.opening = open;
  filter.dataset.asked = String(ask);
  inFlight?.abort();
  const controller = new AbortController();
  inFlight = controller;
  api("analyze", { filter: text, cursor: byteOffset(text, cursor), limit: LIMIT }, controller.signal)
    .then((answer) => {
      if (ask !== analysis.asked) return;
      inFlight = null;
      analysis.answered = ask;
      analysis.opening = false;
      if (answer.ok) {
        analysis.body = answer.body;
        analysis.toIndex = indexOfByte(text);
        draw(text, answer.body, open);
      } else {
        showFailure(answer.body.error);
      }
      filter.dataset.answered = String(ask);
      if (pendingKey) { const key = pendingKey; pendingKey = null; onKey(key); }
    })
    .catch((error) => { if (error.name !== "AbortError") showFailure(String(error)); });
}

function showFailure(message) {
  combo.className = "combo invalid";
  const verdict = $("verdict");
  verdict.replaceChildren(element("span", "message", message));
  verdict.className = "invalid";
}

function draw(text, body, open) {
  drawTokens(text, body);
  drawVerdict(text, body);
  if (open) drawCompletions(text, body.completion); else closeCompletions();
  showCurrent(body.current);
}

// Each token coloured by its kind, the error's span marked, in a layer under the transparent
// text of the input.
function drawTokens(text, body) {
  const at = analysis.toIndex;
  const cuts = new Set([0, text.length]);
  const spans = body.tokens.map((t) => ({ start: at(t.start), end: at(t.start + t.length), kind: t.kind }));
  for (const s of spans) { cuts.add(s.start); cuts.add(s.end); }
  let error = null;
  if (body.error && text !== "") {
    error = { start: at(body.error.start), end: at(body.error.start + body.error.length) };
    cuts.add(error.start); cuts.add(error.end);
  }
  const points = [...cuts].sort((a, b) => a - b);
  const parts = [];
  let next = 0;
  for (let i = 0; i + 1 < points.length; ++i) {
    const [from, to] = [points[i], points[i + 1]];
    if (error && error.start === error.end && error.start === from) parts.push(element("span", "error-point"));
    while (next < spans.length && spans[next].end <= from) ++next;
    const token = spans[next] && spans[next].start <= from ? spans[next] : null;
    const classes = [token ? `k-${token.kind}` : "", error && from >= error.start && to <= error.end ? "error" : ""];
    const className = classes.filter(Boolean).join(" ");
    parts.push(className ? element("span", className, text.slice(from, to)) : document.createTextNode(text.slice(from, to)));
  }
  if (error && error.start === error.end && error.start === text.length) parts.push(element("span", "error-point"));
  overlay.replaceChildren(...parts);
  requestAnimationFrame(syncScroll);
}

// The coloured copy scrolls with the input (read before the frame is drawn, when the layout is
// done anyway).
function syncScroll() { overlay.scrollLeft = filter.scrollLeft; }

const VERDICTS = { valid: "Valid", incomplete: "Incomplete", invalid: "Invalid" };

function drawVerdict(text, body) {
  const state = text.trim() === "" ? "empty" : body.verdict;
  combo.className = `combo ${state}`;
  filter.setAttribute("aria-invalid", String(state === "invalid"));
  const verdict = $("verdict");
  verdict.className = state;
  if (state === "empty") { verdict.replaceChildren(); return; }
  verdict.replaceChildren(element("span", "state", VERDICTS[body.verdict]));
  if (!body.error) return;
  verdict.append(element("span", "message", body.error.message));
  const suggestions = body.error.suggestions ?? [];
  if (suggestions.length) verdict.append(element("span", "muted", "did you mean"));
  const at = analysis.toIndex;
  const [start, end] = [at(body.error.start), at(body.error.start + body.error.length)];
  for (const s of suggestions) {
    const button = element("button", "suggestion", s.designator);
    button.type = "button";
    button.title = s.display_name ?? "";
    button.addEventListener("click", () => {
      if (filter.value !== text) return;
      replaceRange(start, end, s.designator, false);
    });
    verdict.append(button);
  }
}

// --- Completions: a combobox's listbox under the filter box ----------------------------------

let items = [];              // the suggestions shown, with their range in the filter
let selected = -1;

function closeCompletions() {
  popup.hidden = true;
  list.replaceChildren();
  items = [];
  select(-1);
  filter.setAttribute("aria-expanded", "false");
}

// Highlights the option at index (none below 0); scroll: bring it into view (from the keyboard;
// a list just drawn starts at its top, and asking for layout there would cost the frame).
function select(index, scroll = false) {
  if (selected >= 0 && items[selected]) items[selected].row.setAttribute("aria-selected", "false");
  selected = index;
  if (index < 0 || !items[index]) { filter.removeAttribute("aria-activedescendant"); return; }
  const row = items[index].row;
  row.setAttribute("aria-selected", "true");
  filter.setAttribute("aria-activedescendant", row.id);
  if (scroll) row.scrollIntoView({ block: "nearest" });
}

const KIND_LABELS = { field: "field", function: "function", operator: "operator", value: "value", logical: "logical" };

function drawCompletions(text, completion) {
  const at = analysis.toIndex;
  const start = at(completion.start);
  const end = at(completion.start + completion.length);
  const typed = text.slice(start, end);
  let suggestions = completion.suggestions;
  // A list that holds only what is already typed offers nothing.
  if (suggestions.length === 1 && suggestions[0].text === typed) suggestions = [];
  items = [];
  selected = -1;
  const rows = suggestions.map((s, i) => {
    const row = element("li", `kind-${s.kind}`);
    row.id = `completion-${i}`;
    row.setAttribute("role", "option");
    row.setAttribute("aria-selected", "false");
    row.append(element("span", "text", s.text));
    if (s.detail) row.append(element("span", "detail", s.detail));
    row.append(element("span", "badge", KIND_LABELS[s.kind] ?? s.kind));
    row.addEventListener("mousedown", (event) => { event.preventDefault(); accept(i); });
    items.push({ ...s, start, end, row });
    return row;
  });
  list.replaceChildren(...rows);
  const count = $("completion-count");
  count.textContent = completion.total > rows.length ? `${rows.length} of ${completion.total}` : "";
  popup.hidden = rows.length === 0;
  filter.setAttribute("aria-expanded", String(!popup.hidden));
  // The top match is taken by Enter, except after a whole comparison, where Enter applies.
  if (rows.length && suggestions.some((s) => s.kind !== "logical")) select(0);
  else select(-1);
}

function accept(index) {
  const item = items[index];
  if (!item) return;
  const joins = item.kind === "operator" || item.kind === "logical";
  const before = filter.value.slice(0, item.start);
  const lead = joins && /[\w.)\]]$/.test(before) && /^\w/.test(item.text) ? " " : "";
  replaceRange(item.start, item.end, lead + item.text + (joins ? " " : ""), joins);
}

// Replaces [start, end) of the filter with text and puts the cursor after it; open: show what
// may follow (after an operator, the value picker).
function replaceRange(start, end, text, open) {
  const value = filter.value;
  let tail = value.slice(end);
  if (text.endsWith(" ") && tail.startsWith(" ")) tail = tail.slice(1);
  filter.value = value.slice(0, start) + text + tail;
  const cursor = start + text.length;
  filter.focus();
  filter.setSelectionRange(cursor, cursor);
  closeCompletions();
  analyse(open);
}

// Enter and Tab wait for the answer to the text typed: they never take an older list's choice.
function onKey(key) {
  if (key === "Enter") {
    if (!popup.hidden && selected >= 0) accept(selected);
    else { closeCompletions(); apply(); }
  } else if (key === "Tab" && !popup.hidden) {
    accept(selected >= 0 ? selected : 0);
  } else if (key === "Apply") {
    closeCompletions();
    apply();
  }
}

filter.addEventListener("keydown", (event) => {
  const open = !popup.hidden;
  const completing = open || analysis.opening;   // a list is shown, or one is on its way
  if (event.key === "Enter" || (event.key === "Tab" && completing && !event.shiftKey)) {
    if (!analysed() && filter.value !== "") {
      pendingKey = event.key;
      event.preventDefault();
      return;
    }
    if (event.key === "Tab" && !open) return;
    event.preventDefault();
    onKey(event.key);
  } else if (event.key === "ArrowDown" || (event.key === " " && event.ctrlKey)) {
    event.preventDefault();
    if (open) select((selected + 1) % items.length, true); else analyse(true);
  } else if (event.key === "ArrowUp" && open) {
    event.preventDefault();
    select(selected <= 0 ? items.length - 1 : selected - 1, true);
  } else if (event.key === "Escape" && open) {
    event.preventDefault();
    closeCompletions();
  }
});
filter.addEventListener("input", () => {
  select(-1);
  pendingKey = null;
  analyse(true);
});
// A cursor moved by keys or the mouse shows the token there.
filter.addEventListener("keyup", () => analyse(false));
filter.addEventListener("mouseup", () => analyse(false));
filter.addEventListener("scroll", syncScroll);
filter.addEventListener("blur", closeCompletions);

// --- Apply, Clear and the history of applied filters ------------------------------------------

function readHistory() {
  try {
    const stored = JSON.parse(localStorage.getItem(HISTORY_KEY) ?? "[]");
    return Array.isArray(stored) ? stored.filter((f) => typeof f === "string") : [];
  } catch {
    return [];
  }
}

function remember(text) {
  const history = [text, ...readHistory().filter((f) => f !== text)].slice(0, HISTORY_SIZE);
  try { localStorage.setItem(HISTORY_KEY, JSON.stringify(history)); } catch { /* not kept */ }
}

function apply() {
  const text = filter.value.trim();
  const applied = $("applied");
  if (text === "") {
    applied.textContent = "No filter applied.";
    applied.className = "muted";
    return;
  }
  if (!analysed() || analysis.body.verdict !== "valid") {
    applied.textContent = "Not applied: the filter is not valid.";
    applied.className = "refused";
    return;
  }
  applied.replaceChildren(element("span", "muted", "Applied: "), element("code", null, text));
  applied.className = "";
  remember(text);
}

$("apply").addEventListener("click", () => {
  if (analysed() || filter.value === "") apply(); else pendingKey = "Apply";
});
$("clear").addEventListener("click", () => {
  filter.value = "";
  filter.focus();
  closeCompletions();
  apply();
  analyse(false);
});

const historyButton = $("history-button");
const historyPanel = $("history-panel");

function showHistory(open) {
  historyPanel.hidden = !open;
  historyButton.setAttribute("aria-expanded", String(open));
  if (!open) return;
  const entries = readHistory();
  const rows = entries.map((text) => {
    const row = element("li");
    const button = element("button", "history-entry", text);
    button.type = "button";
    button.addEventListener("click", () => {
      showHistory(false);
      filter.value = text;
      filter.focus();
      filter.setSelectionRange(text.length, text.length);
      analyse(false);
    });
    row.append(button);
    return row;
  });
  $("history").replaceChildren(...(rows.length ? rows : [element("li", "muted", "No filter applied yet.")]));
  historyPanel.querySelector("button")?.focus();
}

historyButton.addEventListener("click", () => showHistory(historyPanel.hidden));
historyPanel.addEventListener("keydown", (event) => {
  const buttons = [...historyPanel.querySelectorAll("button")];
  const at = buttons.indexOf(document.activeElement);
  if (event.key === "Escape") { showHistory(false); historyButton.focus(); }
  else if (event.key === "ArrowDown") buttons[Math.min(at + 1, buttons.length - 1)]?.focus();
  else if (event.key === "ArrowUp") buttons[Math.max(at - 1, 0)]?.focus();
  else return;
  event.preventDefault();
});
document.addEventListener("mousedown", (event) => {
  if (!historyPanel.hidden && !event.target.closest(".history")) showHistory(false);
});

// --- Putting a token from the tree, the search or a value table into the filter ---------------

const NAMES = new Set(["field", "protocol", "unknown", "field_reference"]);
const LITERALS = new Set(["number", "string", "raw_string", "character", "bytes", "address", "boolean",
                          "value_name", "literal"]);

// The tokens of the latest answer, when it is for the filter as it is now.
function tokensNow() {
  if (!analysis.body || analysis.text !== filter.value) return [];
  const at = analysis.toIndex;
  return analysis.body.tokens.map((t) => ({ kind: t.kind, start: at(t.start), end: at(t.start + t.length),
                                            designator: t.token?.designator }));
}

// Does the token end an operand, so that another one needs a logical operator first?
function endsOperand(token, text) {
  if (NAMES.has(token.kind) || LITERALS.has(token.kind)) return true;
  return (token.kind === "parenthesis" || token.kind === "slice") && /[)\]]/.test(text[token.end - 1]);
}

// A name (from the tree or the search) replaces the name at the cursor, or goes in after the
// filter's last operand with "&&". A value replaces the literal at the cursor, goes in after a
// comparison, or comes with its field and "==".
function insertToken(designator, value) {
  const text = filter.value;
  let start = filter.selectionStart;
  let end = filter.selectionEnd;
  const tokens = tokensNow();
  const here = start === end &&
      tokens.find((t) => t.start <= start && start <= t.end && (value === undefined ? NAMES : LITERALS).has(t.kind));
  let insert;
  if (here) {
    [start, end] = [here.start, here.end];
    insert = value ?? designator;
  } else {
    const before = tokens.filter((t) => t.end <= start).pop();
    const expression = value === undefined ? designator : `${designator} == ${value}`;
    if (value !== undefined && before?.kind === "comparison") insert = value;
    else if (value !== undefined && before?.designator === designator && NAMES.has(before.kind)) insert = `== ${value}`;
    else if (before && endsOperand(before, text)) insert = `&& ${expression}`;
    else insert = expression;
    if (start > 0 && !/[\s(!]$/.test(text.slice(0, start))) insert = ` ${insert}`;
  }
  if (end < text.length && !/^[\s)]/.test(text.slice(end))) insert = `${insert} `;
  replaceRange(start, end, insert, false);
}

// --- The token at the cursor ------------------------------------------------------------------

let shownToken = null;       // the key of the token the side panel shows

function showCurrent(token) {
  const key = token ? `${token.kind}\t${token.designator}` : null;
  if (key === shownToken) return;
  shownToken = key;
  const details = $("details");
  if (!token) {
    details.replaceChildren(element("p", "muted", "No token at the cursor."));
    return;
  }
  const facts = element("dl");
  const fact = (name, value) => facts.append(element("dt", null, name), element("dd", null, value));
  fact("Name", token.display_name ?? "(none)");
  fact("Kind", token.kind.replaceAll("_", " "));
  fact("Format", token.format.replaceAll("_", " "));
  fact("Scope", token.scope ?? "(none)");
  if (token.fields !== undefined) fact("Fields", String(token.fields));
  details.replaceChildren(element("h3", "designator", token.designator), facts);
  if (token.values) details.append(...valueTable(token));
}

// The field's value table, each value printed as its format prints it; a row put into the
// filter by a click or Enter.
function valueTable(token) {
  const table = element("table", "values");
  table.setAttribute("aria-label", `Values of ${token.designator}`);
  const head = element("tr");
  head.append(element("th", null, "Value"), element("th", null, "Name"));
  const body = element("tbody");
  table.append(element("thead"), body);
  table.firstChild.append(head);
  const addRows = (values) => body.append(...values.map((v) => {
    const row = element("tr");
    row.tabIndex = -1;
    row.dataset.value = v.text;
    row.append(element("td", "value", v.text), element("td", null, v.name ?? ""));
    return row;
  }));
  addRows(token.values.slice(0, VALUE_ROWS));
  body.querySelector("tr")?.setAttribute("tabindex", "0");
  // An analysis carries the first values only; the rest come from /api/token on demand.
  const total = token.values_total ?? token.values.length;
  const parts = [element("h2", null, `Values (${total})`), table];
  if (total > VALUE_ROWS) {
    const more = element("button", "more", `show all ${total}`);
    more.type = "button";
    more.addEventListener("click", async () => {
      more.remove();
      let values = token.values;
      if (values.length < total) {
        const answer = await api("token", { designator: token.designator, kind: "field" });
        if (!answer.ok) return;
        values = answer.body.values;
      }
      addRows(values.slice(VALUE_ROWS));
    });
    parts.push(more);
  }
  rovingRows(body, "tr", (row) => insertToken(token.designator, row.dataset.value));
  return parts;
}

// Rows of a list or table that take the keyboard focus one at a time: arrows, Home and End move
// it, Enter or a click activates the row.
function rovingRows(container, selector, activate) {
  const rows = () => [...container.querySelectorAll(selector)];
  const focus = (row) => {
    if (!row) return;
    for (const r of rows()) r.tabIndex = r === row ? 0 : -1;
    row.focus();
  };
  container.addEventListener("keydown", (event) => {
    const all = rows();
    const at = all.indexOf(event.target.closest(selector));
    if (at < 0) return;
    const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: all.length - 1 };
    if (event.key in moves) focus(all[Math.max(0, Math.min(moves[event.key], all.length - 1))]);
    else if (event.key === "Enter") activate(all[at]);
    else return;
    event.preventDefault();
  });
  container.addEventListener("click", (event) => {
    const row = event.target.closest(selector);
    if (row && container.contains(row)) { focus(row); activate(row); }
  });
  return focus;
}

// --- The protocol tree: only the rows in view are drawn ----------------------------------------

const ROW_HEIGHT = 24;
const scroller = $("tree-scroller");
const tree = $("tree");
let rows = [];               // the open tree, flattened: { token, level, open, children, moreRow }, or a
                             // row of fields still to load: { level, more, parent }
let active = 0;              // the row that takes the keyboard focus
const drawn = new Map();     // row -> its element

function rowElement(row, index) {
  let node = drawn.get(row);
  if (!node) {
    node = element("div", row.more ? "node more" : "node");
    node.setAttribute("role", "treeitem");
    node.setAttribute("aria-level", String(row.level));
    if (row.more) {
      node.textContent = `${row.more.total - row.more.offset} more…`;
    } else {
      const twisty = element("span", "twisty", row.level === 1 ? "▸" : "");
      node.append(twisty, element("span", "designator", row.token.designator),
                  element("span", "name", row.token.display_name ?? ""));
    }
    drawn.set(row, node);
  }
  if (row.level === 1) {
    node.setAttribute("aria-expanded", String(row.open));
    node.firstChild.textContent = row.children?.length === 0 ? "" : row.open ? "▾" : "▸";
  }
  node.setAttribute("aria-posinset", String(row.position));
  node.setAttribute("aria-setsize", String(row.size));
  node.tabIndex = index === active ? 0 : -1;
  node.style.top = `${index * ROW_HEIGHT}px`;
  node.dataset.index = String(index);
  return node;
}

function drawTree() {
  tree.style.height = `${rows.length * ROW_HEIGHT}px`;
  const first = Math.max(0, Math.floor(scroller.scrollTop / ROW_HEIGHT) - 5);
  const last = Math.min(rows.length, first + Math.ceil(scroller.clientHeight / ROW_HEIGHT) + 10);
  const wanted = new Map();
  for (let i = first; i < last; ++i) wanted.set(rows[i], i);
  if (rows[active]) wanted.set(rows[active], active);
  for (const [row, node] of drawn) {
    if (!wanted.has(row)) { node.remove(); drawn.delete(row); }
  }
  for (const [row, index] of wanted) {
    const node = rowElement(row, index);
    if (!node.isConnected) tree.append(node);
  }
}

let drawPending = false;
scroller.addEventListener("scroll", () => {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; drawTree(); });
}, { passive: true });

function numberRows(siblings) {
  siblings.forEach((row, i) => { row.position = i + 1; row.size = siblings.length; });
}

async function toggle(index) {
  const row = rows[index];
  if (!row || row.level !== 1 || row.loading) return;
  if (row.open) {
    rows.splice(index + 1, visibleChildren(row).length);
    row.open = false;
  } else {
    if (!row.children) {
      row.children = [];
      row.loading = true;   // keys and clicks meanwhile change nothing
      await loadFields(row);
      row.loading = false;
      index = rows.indexOf(row);
    }
    row.open = true;
    rows.splice(index + 1, 0, ...visibleChildren(row));
  }
  drawTree();
}

const visibleChildren = (row) => (row.moreRow ? [...row.children, row.moreRow] : row.children);

async function loadFields(row) {
  const offset = row.children.length;
  const page = await api("fields", { protocol: row.token.designator, offset, limit: 100 });
  if (!page.ok) return;
  row.children.push(...page.body.matches.map((token) => ({ token, level: 2, parent: row })));
  const next = row.children.length;
  // The fields still to load, as a row of their own that loads them.
  row.moreRow = next < page.body.total ? { level: 2, more: { total: page.body.total, offset: next }, parent: row } : null;
  numberRows(visibleChildren(row));
}

async function loadMore(index) {
  const moreRow = rows[index];
  const parent = moreRow.parent;
  const before = parent.children.length;
  await loadFields(parent);
  const at = rows.indexOf(moreRow);
  rows.splice(at, 1, ...parent.children.slice(before), ...(parent.moreRow ? [parent.moreRow] : []));
  drawn.get(moreRow)?.remove();
  drawn.delete(moreRow);
  focusRow(at);
}

function focusRow(index) {
  if (index < 0 || index >= rows.length) return;
  active = index;
  const top = index * ROW_HEIGHT;
  if (top < scroller.scrollTop) scroller.scrollTop = top;
  else if (top + ROW_HEIGHT > scroller.scrollTop + scroller.clientHeight) {
    scroller.scrollTop = top + ROW_HEIGHT - scroller.clientHeight;
  }
  drawTree();
  for (const node of drawn.values()) node.tabIndex = -1;
  const node = drawn.get(rows[index]);
  node.tabIndex = 0;
  node.focus({ preventScroll: true });
}

function activateRow(index) {
  const row = rows[index];
  if (!row) return;
  if (row.more) loadMore(index);
  else insertToken(row.token.designator);
}

tree.addEventListener("click", (event) => {
  const node = event.target.closest(".node");
  if (!node) return;
  const index = Number(node.dataset.index);
  active = index;
  if (event.target.classList.contains("twisty")) { toggle(index); return; }
  activateRow(index);
});
// The row that takes the focus (by Tab or the mouse) is the one the keys move from.
tree.addEventListener("focusin", (event) => {
  const node = event.target.closest(".node");
  if (node) active = Number(node.dataset.index);
});
tree.addEventListener("keydown", (event) => {
  const row = rows[active];
  if (!row) return;
  const key = event.key;
  const page = Math.max(1, Math.floor(scroller.clientHeight / ROW_HEIGHT) - 1);
  if (key === "ArrowDown") focusRow(active + 1);
  else if (key === "ArrowUp") focusRow(active - 1);
  else if (key === "PageDown") focusRow(Math.min(rows.length - 1, active + page));
  else if (key === "PageUp") focusRow(Math.max(0, active - page));
  else if (key === "Home") focusRow(0);
  else if (key === "End") focusRow(rows.length - 1);
  else if (key === "ArrowRight" && row.level === 1) {
    if (!row.open) toggle(active).then(() => focusRow(active)); else focusRow(active + 1);
  } else if (key === "ArrowLeft") {
    if (row.level === 1 && row.open) toggle(active).then(() => focusRow(active));
    else if (row.parent) focusRow(rows.indexOf(row.parent));
  } else if (key === "Enter") activateRow(active);
  else if (key === " " && row.level === 1) toggle(active).then(() => focusRow(active));
  else return;
  event.preventDefault();
});

async function loadTree() {
  const protocols = await api("complete", { prefix: "", kind: "protocol", limit: 10000 });
  if (!protocols.ok) { $("status").textContent = protocols.body.error; return; }
  rows = protocols.body.matches.map((token) => ({ token, level: 1, open: false }));
  numberRows(rows);
  drawTree();
  $("status").textContent = `${protocols.body.total} protocols`;
}

// --- Search -------------------------------------------------------------------------------------

let searched = 0;
const results = $("results");
rovingRows(results, "li[role=option]", (row) => insertToken(row.dataset.designator));

$("search").addEventListener("input", async () => {
  const ask = ++searched;
  const words = $("search").value;
  if (words.trim() === "") { results.replaceChildren(); return; }
  const found = await api("search", { q: words, limit: 50 });
  if (ask !== searched) return;
  if (!found.ok) { results.replaceChildren(element("li", "muted", found.body.error)); return; }
  const rows = found.body.matches.map((token, i) => {
    const row = element("li");
    row.setAttribute("role", "option");
    row.id = `result-${i}`;
    row.tabIndex = i === 0 ? 0 : -1;
    row.dataset.designator = token.designator;
    row.append(element("span", "designator", token.designator), document.createTextNode(" "),
               element("span", "name", token.display_name ?? ""));
    return row;
  });
  results.replaceChildren(...(rows.length ? rows : [element("li", "muted", "nothing found")]));
});
$("search").addEventListener("keydown", (event) => {
  if (event.key !== "ArrowDown") return;
  results.querySelector("li[role=option]")?.focus();
  event.preventDefault();
});

loadTree();
analyse(false);
