#!/usr/bin/env python3
"""Flattens the output of Ansible's json callback into one line per task result:
host, play batch, task name, changed, failed, skipped, rc, message; tab-separated, so that a
story can ask it with awk. Usage: outcomes.py ANSIBLE_JSON"""
import json
import sys


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    # Warnings may come before the document.
    document = json.loads(text[text.index("{"):])
    for batch, play in enumerate(document.get("plays", []), start=1):
        for task in play.get("tasks", []):
            name = task["task"]["name"]
            for host, result in task.get("hosts", {}).items():
                fields = [
                    host,
                    str(batch),
                    name,
                    str(bool(result.get("changed"))).lower(),
                    str(bool(result.get("failed"))).lower(),
                    str(bool(result.get("skipped"))).lower(),
                    str(result.get("rc", "")),
                    " ".join(str(result.get("msg", "")).split()),
                ]
                print("\t".join(fields))


main()
