n = 0.0

def bump():
    global n
    n += 1

def main():
    for _ in range(2000000):
        bump()
    print(n)

main()
